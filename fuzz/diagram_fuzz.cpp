// Fuzzes a definition's diagram against its layout block: the input, read
// as a container, is the stored layout block of a small recording-kind
// diagram (boxes and nested groups).  The diagram is built from it, a box is
// inserted, one moved, the boxes below one shifted, the block prepared and
// read back by a rebuild, and the diagram arranged.  Whatever the block
// holds, failures come as the object model's exceptions, nothing leaks, and
// no place or size goes above the largest coordinate a block holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/support/EngineHandles.h"
#include "recording_kind.h"
#include "test_box.h"
#include "test_group.h"

namespace {

namespace fs = std::filesystem;
using namespace TVPP;
using Inner = tvpptest::TestGroup<GROUP_LIB_VOCAB>;

constexpr unsigned long long MAX = 2147483647;

zx_session_info_* Session() {
  static zx_session_info_* s = [] {
    zx_session_info_* p = nullptr;
    if (zx_init(&p, nullptr) < 0) std::abort();
    return p;
  }();
  return s;
}

// Chop, a group of two groups of two boxes, Number Check; stacked the way
// a kind stacks its boxes, held within the largest coordinate.
class Kind : public tvpptest::RecordingKind<DefinitionParse> {
 public:
  explicit Kind(zx_xml_file* block) : RecordingKind(Session(), 0u, nullptr) {
    layoutBlock = block;
    SetLayoutFromFile(block != nullptr);
  }
  void PopulateNodes() override {
    unsigned long long y = 0;
    Node* previous = nullptr;
    auto stack = [&](NodeImp* box) {
      if (!box) return;
      box->YCoord(static_cast<unsigned>(std::min(y, MAX)), false);
      box->SetPreviousNodes(previous ? std::vector<Node*>{previous} : std::vector<Node*>{});
      Boxes().push_back(box);
      previous = box;
      y = static_cast<unsigned long long>(box->YCoord()) + box->Height() + 10;
    };
    stack(tvpptest::TemplateBox<NODE_LIB_CHOP>::PoolNew(Session(), "", 0u, 0u, 0u, std::vector<Node*>{}, this,
                                                        static_cast<GroupImp*>(nullptr)));
    stack(Inner::PoolNew(Session(), this, nullptr, "G", 0u, 0u, std::vector<unsigned>{2, 2}));
    stack(tvpptest::TemplateBox<NODE_NUMBER_CHECK>::PoolNew(Session(), "", 0u, 0u, 0u, std::vector<Node*>{}, this,
                                                            static_cast<GroupImp*>(nullptr)));
    if (!LayoutFromFile()) AlignNodesVertical();
    LoadNotes(ReadLayoutBlock());
  }
  void ArrangeNodesDefault() override { DefinitionImp::ArrangeNodesDefault(); }
};

void Check(const std::vector<Node*>& boxes) {
  for (const Node* box : boxes) {
    if (box->XCoord() > MAX || box->YCoord() > MAX || box->Width() > MAX || box->Height() > MAX) __builtin_trap();
    if (const auto* group = dynamic_cast<const GroupImp*>(box)) Check(group->Children());
  }
}

template <class F>
void Try(F&& call) {
  try {
    call();
  } catch (const TVPP::Exception&) {
    // What the block holds is the object model's to refuse.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx_session_info_* s = Session();
  zx_errors_clear(s);
  static const std::string input = [] {
    std::string pattern =
        (fs::exists("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) + "/tvpp-diagram-XXXXXX";
    if (!mkdtemp(&pattern[0])) std::abort();
    return pattern + "/input.xml";
  }();
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  XmlDocument block(s);
  if (zx_xml_read(s, input.c_str(), ZX_XML_NAME_AS_IS, block.Out()) < 0) return 0;

  Try([&] {
    Kind kind(block.get());
    kind.PopulateNodes();
    Check(kind.Nodes());
    Try([&] {
      auto* group = dynamic_cast<Inner*>(kind.Nodes().at(1));
      auto* inner = dynamic_cast<Inner*>(group->Nodes().at(0));
      inner->AddNode(inner->Nodes().at(0));
      inner->MoveNode(inner->Nodes().back(), inner->Nodes().front());
      kind.ShiftNodes(kind.Nodes().front(), 0, 25);
      Check(kind.Nodes());
    });
    XmlDocument prepared(s);
    Try([&] { *prepared.Out() = kind.PrepareLayoutBlock(); });
    Try([&] { kind.RepopulateNodes(); });
    Check(kind.Nodes());
    Try([&] { kind.ArrangeNodesDefault(); });
    Check(kind.Nodes());
  });
  return 0;
}
