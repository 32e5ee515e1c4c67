/*
 * Takes the displayed time and date from the wall clock, but tick and millisecond counts from the
 * monotonic clock, so setting the system time does not make measured intervals jump.
 */
#include "platform/system_clock.h"

#include <time.h>

#include <cerrno>
#include <cstdio>

namespace tabulon::platform {

namespace {
struct tm LocalNow() {
  time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  return local;
}
}  // namespace

std::string SystemClock::TimeOfDay() {
  struct tm local = LocalNow();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

Date SystemClock::Today() {
  struct tm local = LocalNow();
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become January 2024.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

uint64_t SystemClock::Ticks() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  double seconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  return static_cast<uint64_t>(seconds * TicksPerSecond);
}

int64_t SystemClock::Milliseconds() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole milliseconds, the rest cut off: 2 s and 345,678,901 ns give 2345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void SystemClock::ShowFor(std::string_view, int ticks) {
  console_.Present();
  if (ticks <= 0) return;
  double seconds = ticks / TicksPerSecond;
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(seconds);
  // Only the fraction goes here, as nanosleep rejects a full second of nanoseconds: 1.5 s becomes
  // 1 and 500,000,000.
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  // An interrupted sleep leaves the remaining time in ts, so a signal does not restart the full
  // wait.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace tabulon::platform
