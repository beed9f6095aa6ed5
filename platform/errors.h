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

// Win32 codes the portable code names.
inline constexpr uint32_t kWin32FileNotFound = 2;
inline constexpr uint32_t kWin32SharingViolation = 32;  // ERROR_SHARING_VIOLATION
inline constexpr uint32_t kWin32BadPathname = 161;
inline constexpr uint32_t kWin32Timeout = 1460;
inline constexpr uint32_t kWin32InternalError = 1359;  // ERROR_INTERNAL_ERROR

}  // namespace quillmere
