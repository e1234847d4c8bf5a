// A mark that stands on this thread while one lives (marks nest); Tag
// tells one kind of mark from another.
#pragma once

namespace TVPP {

template <class Tag>
class ThreadMark {
 public:
  ThreadMark() { ++depth_; }
  ~ThreadMark() { --depth_; }
  ThreadMark(const ThreadMark&) = delete;
  ThreadMark& operator=(const ThreadMark&) = delete;

  static bool Active() { return depth_ > 0; }

 private:
  static inline thread_local int depth_ = 0;
};

}  // namespace TVPP
