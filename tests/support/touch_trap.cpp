/*
 * Places a text at the end of an anonymous mapping and registers the mapping's last page with
 * userfaultfd while it is still missing, so that a read there blocks. WaitForTouch takes the
 * fault's message from the descriptor, and Release copies the saved bytes in, which wakes the
 * reader.
 */
#include "support/touch_trap.h"

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace testing_support {

namespace {

int OpenFaultFd() {
    int fd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
    if (fd < 0) return -1;
    uffdio_api api{};
    api.api = UFFD_API;
    // The kernel refuses to register a range until this handshake has been made.
    if (ioctl(fd, UFFDIO_API, &api) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool TouchTrap::Available() {
    int fd = OpenFaultFd();
    if (fd < 0) return false;
    close(fd);
    return true;
}

TouchTrap::TouchTrap(const std::string& text) : size_(text.size()) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    pages_ = std::max<size_t>(1, (size_ + page_ - 1) / page_);
    void* region =
        mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return;
    region_ = static_cast<char*>(region);
    // With pages of 4096 bytes, a text of 5000 takes two: data_ lies at offset 3192 and held_ at
    // 4096, so 904 bytes are written in place and 4096 wait. A text of 100 starts at 3996 of its
    // single page, and all of it waits.
    data_ = region_ + pages_ * page_ - size_;
    held_ = region_ + (pages_ - 1) * page_;
    // The held page's bytes wait in a buffer until Release; the rest is written in place, which
    // leaves the held page untouched and so missing.
    heldBytes_.assign(page_, '\0');
    size_t before = data_ < held_ ? static_cast<size_t>(held_ - data_) : 0;
    std::memcpy(data_, text.data(), before);
    std::memcpy(heldBytes_.data() + (data_ + before - held_), text.data() + before, size_ - before);
    fd_ = OpenFaultFd();
    if (fd_ < 0) return;
    uffdio_register range{};
    range.range.start = reinterpret_cast<unsigned long>(held_);
    range.range.len = page_;
    range.mode = UFFDIO_REGISTER_MODE_MISSING;
    armed_ = ioctl(fd_, UFFDIO_REGISTER, &range) == 0;
}

TouchTrap::~TouchTrap() {
    // Comes before the unmapping, so that a reader still asleep gets its page.
    Release();
    if (fd_ >= 0) close(fd_);
    if (region_ != nullptr) munmap(region_, pages_ * page_);
}

bool TouchTrap::WaitForTouch(int ms) {
    if (!armed_) return false;
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, ms) != 1) return false;
    uffd_msg message{};
    return read(fd_, &message, sizeof message) == static_cast<ssize_t>(sizeof message) &&
           message.event == UFFD_EVENT_PAGEFAULT;
}

void TouchTrap::Release() {
    // The page can be filled only once, so the destructor's call after a test's own does nothing.
    if (!armed_ || released_) return;
    released_ = true;
    uffdio_copy copy{};
    copy.dst = reinterpret_cast<unsigned long>(held_);
    copy.src = reinterpret_cast<unsigned long>(heldBytes_.data());
    copy.len = page_;
    ioctl(fd_, UFFDIO_COPY, &copy);
}

}  // namespace testing_support
