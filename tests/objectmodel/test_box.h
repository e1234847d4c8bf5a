// A box for the definition suites, on the node base: every Node slot stores
// and reads back; Valid answers a switch and writes "Valid <title>" into the
// recording log; Destroy writes "destroy box <title>" and gives the block
// back to the pool.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objectmodel/diagram/BoxTemplate.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "recording_kind.h"

namespace tvpptest {

class TestBox : public TVPP::NodeImp {
 public:
  explicit TestBox(std::string title = "", bool valid = true)
      : NodeImp(nullptr, 0, "", "", "", 0, 0, 0, 0, title, {}, nullptr, nullptr), valid(valid) {}
  TestBox(const TestBox& source, unsigned x, unsigned y, const std::vector<TVPP::Node*>& previous,
          TVPP::DefinitionImp* owner, TVPP::GroupImp* parent)
      : NodeImp(source, x, y, previous, owner, parent), valid(source.valid) {}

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

  void Destroy() override {
    RecordingLog().push_back("destroy box " + title_);
    TVPP::PoolDestroy(this);
  }
  TVPP::NodeImp* Clone(const std::vector<TVPP::Node*>& previous, TVPP::DefinitionImp* owner,
                       TVPP::GroupImp* parent) const override {
    return TVPP::PoolNewObject<TestBox>(*this, x_, y_, previous, owner, parent);
  }
  TVPP::NodeImp* Duplicate(unsigned x, unsigned y, const std::vector<TVPP::Node*>& previous) const override {
    return TVPP::PoolNewObject<TestBox>(*this, x, y, previous, owner_, nullptr);
  }

 private:
  static constexpr TVPP::NodeType type_ = TVPP::NODE_LIB_VOCAB;
};

// A box of any row on the box template, with no settings of its own: what
// the template and the node base give every class.  Valid is true; Run
// forwards in the row's shape.  Group rows read their stored comment and
// layout here, as a group would.
struct TemplateBoxInterface : virtual TVPP::Node {};

template <TVPP::NodeType T>
class TemplateBox final : public TVPP::BoxTemplate<TemplateBox<T>, T, TemplateBoxInterface> {
  using Base = TVPP::BoxTemplate<TemplateBox<T>, T, TemplateBoxInterface>;

 public:
  TemplateBox(zx_session_info_* session, const std::string& token, unsigned index, unsigned x, unsigned y,
              const std::vector<TVPP::Node*>& previous, TVPP::DefinitionImp* owner, TVPP::GroupImp* parent)
      : Base(session, token, index, x, y, previous, owner, parent) {
    if constexpr (Base::ROW.IsGroup()) this->ReadStored();
  }
  TemplateBox(const TemplateBox& source, unsigned x, unsigned y, const std::vector<TVPP::Node*>& previous,
              TVPP::DefinitionImp* owner, TVPP::GroupImp* parent)
      : Base(source, x, y, previous, owner, parent) {}
  TemplateBox(const TemplateBox& source, unsigned x, unsigned y, TVPP::DefinitionImp* owner, TVPP::GroupImp* parent)
      : Base(source, x, y, {}, owner, parent) {}
  TemplateBox(const TemplateBox& source, const std::vector<TVPP::Node*>& previous, TVPP::DefinitionImp* owner,
              TVPP::GroupImp* parent)
      : Base(source, previous, owner, parent) {}

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  TemplateBox* DuplicateEmpty(unsigned x, unsigned y, const std::vector<TVPP::Node*>& previous) const {
    return Base::PoolNew(this->session_, this->token_, TVPP::NO_INDEX, x, y, previous, this->owner_,
                         static_cast<TVPP::GroupImp*>(nullptr));
  }

  TVPP::Output* Run(const std::string& input) const {
    if constexpr (Base::ROW.run == TVPP::RunForms::None)
      return nullptr;
    else if constexpr (Base::ROW.sensitivity)
      return this->RunOwner(input, 85);
    else
      return this->RunOwner(input);
  }
  TVPP::Output* Run(const TVPP::ParsedInput& input) const {
    if constexpr (Base::ROW.run != TVPP::RunForms::TextAndParsed && Base::ROW.run != TVPP::RunForms::Null)
      return nullptr;
    else if constexpr (Base::ROW.sensitivity)
      return this->RunOwner(input, 85);
    else
      return this->RunOwner(input);
  }
};

}  // namespace tvpptest
