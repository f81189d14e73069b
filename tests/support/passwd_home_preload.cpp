// Loaded into the input methods a test starts (LD_PRELOAD, input_method_desktop.cpp): the running
// user's entry of the password database names as its home the folder HOME names. The Japanese
// engine anthy takes its folder from that entry rather than from HOME, and would write its lock and
// history files into the home of whoever runs the tests, however private a home the test gives the
// input method. Built without sanitizers: it is loaded into programs that have none.
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

void homeFromEnvironment(struct passwd* pw) {
  if (pw == nullptr || pw->pw_uid != ::getuid()) return;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') pw->pw_dir = const_cast<char*>(home);
}

template <class Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

struct passwd* getpwuid(uid_t uid) {
  static const auto real = next<struct passwd* (*)(uid_t)>("getpwuid");
  struct passwd* pw = real != nullptr ? real(uid) : nullptr;
  homeFromEnvironment(pw);
  return pw;
}

int getpwuid_r(uid_t uid, struct passwd* pwd, char* buf, size_t size, struct passwd** result) {
  static const auto real = next<int (*)(uid_t, struct passwd*, char*, size_t, struct passwd**)>("getpwuid_r");
  const int rc = real != nullptr ? real(uid, pwd, buf, size, result) : ENOSYS;
  if (rc == 0) homeFromEnvironment(*result);
  return rc;
}

}  // extern "C"
