// Wall-clock time in the local time zone.
#pragma once

namespace tunevane::platform {

struct LocalTime {
  int year = 0;
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
  int utcOffsetSeconds = 0;  // local time minus UTC
};

LocalTime localNow();

}  // namespace tunevane::platform
