// A box for the definition suites, on the node base: every Node slot stores
// and reads back; Valid answers a switch and writes "Valid <title>" into the
// recording log; Destroy writes "destroy box <title>" and gives the block
// back to the pool.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "recording_kind.h"

namespace tvpptest {

class TestBox : public TVPP::NodeImp {
 public:
  explicit TestBox(std::string title = "", bool valid = true) : valid(valid), title_(std::move(title)) {}

  static TestBox* PoolNew(const std::string& title, bool valid = true) {
    return TVPP::PoolNewObject<TestBox>(title, valid);
  }

  bool valid;

  const TVPP::NodeType& Type() const override { return type_; }
  bool Valid(std::string& why) const override {
    RecordingLog().push_back("Valid " + title_);
    why = valid ? "" : "box " + title_ + " is not set";
    return valid;
  }
  void BorderColor(const std::string& color) override { border_ = color; }
  const std::string& BorderColor() const override { return border_; }
  void BackgroundColor(const std::string& color) override { background_ = color; }
  const std::string& BackgroundColor() const override { return background_; }
  void XCoord(unsigned x, bool) override { x_ = x; }
  unsigned XCoord() const override { return x_; }
  void YCoord(unsigned y, bool) override { y_ = y; }
  unsigned YCoord() const override { return y_; }
  void Height(unsigned height) override { height_ = height; }
  unsigned Height() const override { return height_; }
  void Width(unsigned width) override { width_ = width; }
  unsigned Width() const override { return width_; }
  void Title(const std::string& title) override { title_ = title; }
  const std::string& Title() const override { return title_; }
  const std::vector<TVPP::Node*>& NextNodes() const override { return next_; }
  const std::vector<TVPP::Node*>& PreviousNodes() const override { return previous_; }
  std::string& Comment() override { return comment_; }

  void Destroy() override {
    RecordingLog().push_back("destroy box " + title_);
    TVPP::PoolDestroy(this);
  }

 private:
  TVPP::NodeType type_ = TVPP::NODE_LIB_VOCAB;
  std::string border_, background_, title_, comment_;
  unsigned x_ = 0, y_ = 0, height_ = 0, width_ = 0;
  std::vector<TVPP::Node*> next_, previous_;
};

}  // namespace tvpptest
