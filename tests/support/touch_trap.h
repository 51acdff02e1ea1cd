// A text whose last page is held back: the first thread that reads that page sleeps in the
// kernel until the test lets the page in, and the test learns that the read came. So a test can
// stop a piece of code in the middle of its work on a caller's text (an encode, say) and look at
// what it holds meanwhile. It rests on userfaultfd; Available() says whether this machine grants
// it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

class TouchTrap {
public:
    static bool Available();

    // The text ends at the end of the held page; of a text longer than a page, what lies before
    // that page is readable at once.
    explicit TouchTrap(const std::string& text);
    ~TouchTrap();
    TouchTrap(const TouchTrap&) = delete;
    TouchTrap& operator=(const TouchTrap&) = delete;

    bool Armed() const { return armed_; }
    char* Data() const { return data_; }
    size_t Size() const { return size_; }

    // True once a thread has read the held page (it sleeps now, until Release); false when
    // none did within ms milliseconds.
    bool WaitForTouch(int ms);
    // Lets the held page in: the sleeping reader goes on and reads the text's bytes.
    void Release();

private:
    size_t size_ = 0, page_ = 0, pages_ = 0;
    char* region_ = nullptr;
    char* data_ = nullptr;
    char* held_ = nullptr;
    std::vector<char> heldBytes_;
    int fd_ = -1;
    bool armed_ = false, released_ = false;
};

}  // namespace testing_support
