// Prints the output code page of the console behind standard output, or
// "none", for the program test that runs the benchmark on a console.
#include <array>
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
    std::array<char, 16> digits{};
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), ::GetConsoleOutputCP());
    text.append(digits.data(), error == std::errc{} ? end : digits.data());
  }
  text += '\n';
  DWORD written = 0;
  return ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 ? 0 : 1;
}
