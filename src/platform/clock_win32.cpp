#include "platform/clock.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

LocalTime localNow() {
  FILETIME utcFile;
  GetSystemTimeAsFileTime(&utcFile);
  SYSTEMTIME utc;
  SYSTEMTIME local;
  FileTimeToSystemTime(&utcFile, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  // The offset is the difference of the two wall-clock readings of the same instant.
  FILETIME localFile;
  SystemTimeToFileTime(&local, &localFile);
  ULARGE_INTEGER u{};
  u.LowPart = utcFile.dwLowDateTime;
  u.HighPart = utcFile.dwHighDateTime;
  ULARGE_INTEGER l{};
  l.LowPart = localFile.dwLowDateTime;
  l.HighPart = localFile.dwHighDateTime;
  const long long diff100ns = static_cast<long long>(l.QuadPart) - static_cast<long long>(u.QuadPart);
  // Round to whole minutes: the two readings differ by sub-second truncation only.
  const long long minutes = (diff100ns + (diff100ns >= 0 ? 300000000LL : -300000000LL)) / 600000000LL;
  return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                   static_cast<int>(minutes * 60)};
}

}  // namespace tunevane::platform
