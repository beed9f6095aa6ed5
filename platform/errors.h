// The application error record shared by every layer: a number (0 means none)
// and a description. Procedures that "raise" throw AppException; the callers
// that skip a failed step catch it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace quillmere {

struct AppError {
  int32_t number = 0;
  std::string description;
};

class AppException : public std::exception {
 public:
  explicit AppException(AppError error) : error_(std::move(error)) {}
  const AppError& error() const { return error_; }
  const char* what() const noexcept override { return error_.description.c_str(); }

 private:
  AppError error_;
};

// Error numbers of the tool's own.
inline constexpr int32_t kErrSubscriptOutOfRange = 9;
inline constexpr int32_t kErrInvalidArgument = 5;
inline constexpr int32_t kErrWin32Base = static_cast<int32_t>(0x80047148u);
inline constexpr int32_t kErrLinkerTimeout = static_cast<int32_t>(0x800407D3u);

// Win32 codes the portable code names, all of them here.
inline constexpr uint32_t kWin32FileNotFound = 2;
inline constexpr uint32_t kWin32AccessDenied = 5;       // ERROR_ACCESS_DENIED
inline constexpr uint32_t kWin32InvalidData = 13;       // ERROR_INVALID_DATA
inline constexpr uint32_t kWin32SharingViolation = 32;  // ERROR_SHARING_VIOLATION
inline constexpr uint32_t kWin32LockViolation = 33;     // ERROR_LOCK_VIOLATION
inline constexpr uint32_t kWin32ProcNotFound = 127;     // ERROR_PROC_NOT_FOUND
inline constexpr uint32_t kWin32BadPathname = 161;
inline constexpr uint32_t kWin32BadExeFormat = 193;           // ERROR_BAD_EXE_FORMAT
inline constexpr uint32_t kWin32FilenameExcedRange = 206;     // ERROR_FILENAME_EXCED_RANGE
inline constexpr uint32_t kWin32NoUnicodeTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION
inline constexpr uint32_t kWin32InternalError = 1359;         // ERROR_INTERNAL_ERROR
inline constexpr uint32_t kWin32Timeout = 1460;

// The exit code of a run that failed with the system's `code`: the code, or 1
// when the call left none, so that a failed link is never taken for a good
// one.
inline constexpr uint32_t FailureExitCode(uint32_t code) { return code != 0 ? code : 1; }

}  // namespace quillmere
