// What Windows tells about itself for a result's provenance: the C runtime
// whose sine the loop calls, the registry's processor name and product name,
// the true version from ntdll (Wine's own version too, when the program runs
// under Wine), the processor topology and the computer's name. Windows keeps
// no load average.
#include <climits>
#include <cstddef>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#if defined(__MINGW32__)
#include "bench/library_sine_mingw.hpp"
#endif
#include "profile/measure/provenance.hpp"
#include "report/number_format.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

constexpr std::string_view SPACE = " \t\r\n";

// UTF-16 text as UTF-8, blanks trimmed; empty if it does not convert.
std::string utf8_of(const wchar_t* text, std::size_t length) {
  if (length == 0 || length > INT_MAX) {
    return "";
  }
  const int wide_length = static_cast<int>(length);
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, wide_length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return "";
  }
  std::string result(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, text, wide_length, result.data(), size, nullptr, nullptr) != size) {
    return "";
  }
  const std::size_t first = result.find_first_not_of(SPACE);
  if (first == std::string::npos) {
    return "";
  }
  return result.substr(first, result.find_last_not_of(SPACE) - first + 1);
}

// A text value under HKEY_LOCAL_MACHINE; empty if there is none.
std::string registry_text(const wchar_t* key, const wchar_t* name) {
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return "";
  }
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return "";
  }
  return utf8_of(text.data(), std::wcslen(text.data()));
}

// A function of ntdll looked up by name, as the type `Function` it has:
// RtlGetVersion tells the true version (GetVersionEx tells what the
// program's manifest asks for), and only Wine's ntdll has wine_get_version.
template <typename Function>
Function ntdll_function(const char* name) {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const FARPROC found = ntdll == nullptr ? nullptr : ::GetProcAddress(ntdll, name);
  // The loader hands out every function as FARPROC; the way to the real
  // type goes through the generic function pointer, as GCC expects of such
  // a cast.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

std::string kernel_version() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineGetVersionFunction = const char*(CDECL*)();
  std::string text;
  const auto get_version = ntdll_function<RtlGetVersionFunction>("RtlGetVersion");
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (get_version != nullptr && get_version(&version) == 0) {
    text = "Windows NT ";
    text += format_integer(version.dwMajorVersion).view();
    text += '.';
    text += format_integer(version.dwMinorVersion).view();
    text += '.';
    text += format_integer(version.dwBuildNumber).view();
  }
  const auto wine_version = ntdll_function<WineGetVersionFunction>("wine_get_version");
  if (wine_version != nullptr) {
    text += text.empty() ? "" : " ";
    text += "under Wine ";
    text += wine_version();
  }
  return text;
}

std::string smt_state() {
  DWORD bytes = 0;
  ::GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &bytes);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) {
    return "not reported";
  }
  std::vector<std::byte> buffer(bytes);
  auto* const first =
      static_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(static_cast<void*>(buffer.data()));
  if (::GetLogicalProcessorInformationEx(RelationProcessorCore, first, &bytes) == 0) {
    return "not reported";
  }
  // The records have their own sizes; each core's says whether it runs
  // more than one logical processor.
  for (std::size_t offset = 0; offset < bytes;) {
    const auto* const core = static_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(
        static_cast<const void*>(&buffer[offset]));
    // The record is the system's union; RelationProcessorCore says that
    // Processor is the member it holds.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
    if ((core->Processor.Flags & LTP_PC_SMT) != 0) {
      return "on";
    }
    if (core->Size == 0) {
      break;
    }
    offset += core->Size;
  }
  return "off";
}

// The C library whose sine the loop calls. With MinGW-w64 that is the C
// runtime's sin, found at run time in the first DLL that has one
// (bench/library_sine_mingw.cpp), so this names that DLL; Microsoft's
// compiler links the Universal C Runtime.
std::string c_runtime() {
#if defined(__MINGW32__)
  try {
    std::string text = std::string(find_runtime_sine(look_up_system_sine).module) + " (its sin)";
#if defined(__MINGW64_VERSION_STR)
    text += ", MinGW-w64 " __MINGW64_VERSION_STR;
#endif
    return text;
  } catch (const RunFailure&) {
    return "no C runtime with a sin";
  }
#else
  return "Universal C Runtime (ucrtbase.dll)";
#endif
}

std::string computer_name() {
  DWORD length = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
  if (length == 0) {
    return "";
  }
  std::vector<wchar_t> name(length + 1, L'\0');
  length = static_cast<DWORD>(name.size());
  if (::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length) == 0) {
    return "";
  }
  return utf8_of(name.data(), length);
}

}  // namespace

SystemFacts system_facts(const std::string& /*root*/) {
  SystemFacts facts;
  facts.c_library = c_runtime();
  facts.cpu_model =
      registry_text(L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"ProcessorNameString");
  facts.smt = smt_state();
  facts.load_average = "not reported";
  facts.os = registry_text(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"ProductName");
  if (facts.os.empty()) {
    facts.os = "Windows";
  }
  facts.kernel = kernel_version();
  facts.host = computer_name();
  return facts;
}

}  // namespace quendrix
