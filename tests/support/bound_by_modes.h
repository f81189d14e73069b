#pragma once
// For as long as the object lives, the calling thread is bound by files' and folders' modes even
// where the tests run as root: root's overrides of read, write and search permissions
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave its effective set and come back at the end. A case
// of a file of mode 000 or a folder of mode 0500 then checks for root what it checks for any other
// user, instead of being left out where root reads and writes it all the same. Capabilities are a
// thread's own: the code under test must run on this thread. For any other user nothing changes.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class BoundByModes {
 public:
  BoundByModes() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct fewer[2] = {saved_[0], saved_[1]};
    fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header_, fewer) == 0;
  }
  ~BoundByModes() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  BoundByModes(const BoundByModes&) = delete;
  BoundByModes& operator=(const BoundByModes&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

}  // namespace testsupport
