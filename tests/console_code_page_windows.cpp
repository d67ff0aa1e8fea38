// Prints the output code page of the console behind standard output, or
// "none", for the program test that runs the benchmark on a console.
#include <charconv>
#include <string>

#include <windows.h>

int main() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  std::string text = "console output code page: ";
  if (::GetConsoleMode(output, &mode) == 0) {
    text += "none";
  } else {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, ::GetConsoleOutputCP());
    text.append(digits, error == std::errc{} ? end : digits);
  }
  text += '\n';
  DWORD written = 0;
  return ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 ? 0 : 1;
}
