/*
 * Turns layout XML into a tree of controls. CDialogBuilder::Create loads and parses the text and,
 * for a Window root, first hands fonts, default styles and window attributes to the paint manager,
 * because Parser looks up those defaults while building. Parser then works depth first: it creates
 * a control, sets its attributes, fills it with its children and only then adds it to its parent.
 * A unique_ptr holds the control until a parent or the caller takes it, so one dropped on the way
 * is deleted.
 */
#include "platform/skin/dialog_builder.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

#include "platform/skin/attribute_parse.h"
#include "platform/skin/button_ui.h"
#include "platform/skin/container_ui.h"
#include "platform/skin/horizontal_layout_ui.h"
#include "platform/skin/label_ui.h"
#include "platform/skin/option_ui.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/rich_edit_ui.h"
#include "platform/skin/scroll_bar_ui.h"
#include "platform/skin/tab_layout_ui.h"
#include "platform/skin/vertical_layout_ui.h"

namespace {

// Deeper nesting than any layout needs is refused, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

CDuiString Wide(const char* utf8) {
  return CDuiString::FromUtf8(utf8 == nullptr ? "" : utf8);
}

// Parser skips these elements with all they contain, at whatever depth they appear, so neither
// CreateStockControl nor the callback sees them.
bool IsMetaElement(std::string_view tag) {
  return tag == "Font" || tag == "Default" || tag == "Image" || tag == "Include" ||
         tag == "Style" || tag == "Window";
}

void ApplyFont(const pugi::xml_node& node, CPaintManagerUI* manager) {
  TFontInfo font;
  int id = -1;
  bool is_default = false;
  for (const pugi::xml_attribute& attr : node.attributes()) {
    const std::string_view name = attr.name();
    const CDuiString value = Wide(attr.value());
    if (name == "id")
      id = skin_attr::ParseInt(value.str());
    else if (name == "name")
      font.sFontName = value;
    else if (name == "size")
      font.iSize = skin_attr::ParseInt(value.str());
    else if (name == "bold")
      font.bBold = skin_attr::ParseBool(value.str());
    else if (name == "underline")
      font.bUnderline = skin_attr::ParseBool(value.str());
    else if (name == "italic")
      font.bItalic = skin_attr::ParseBool(value.str());
    else if (name == "default")
      is_default = skin_attr::ParseBool(value.str());
  }
  // A font needs an id of zero or more, or the default flag; a default font written without an id
  // is passed on with id -1.
  if (id >= 0 || is_default)
    manager->AddFont(id, font, is_default);
}

class Parser {
 public:
  Parser(IDialogBuilderCallback* callback, CPaintManagerUI* manager)
      : callback_(callback), manager_(manager) {}

  // Builds the controls below node into parent (when set); returns the first one built.
  CControlUI* Parse(const pugi::xml_node& node, CControlUI* parent, int depth) {
    // The topmost controls are at depth 0, so a container at depth 64 is still built and added,
    // but its children are left out.
    if (depth > kMaxDepth)
      return nullptr;
    CControlUI* first = nullptr;
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element)
        continue;
      const std::string_view tag = child.name();
      if (IsMetaElement(tag))
        continue;
      const CDuiString wide_tag = Wide(child.name());
      // Stock tags are tried first, so the callback cannot replace a stock control; it is asked
      // only about tags unknown to CreateStockControl.
      std::unique_ptr<CControlUI> control(CDialogBuilder::CreateStockControl(wide_tag));
      if (!control && callback_ != nullptr)
        control.reset(callback_->CreateControl(wide_tag));
      if (!control)
        continue;
      if (manager_ != nullptr) {
        // Defaults go on before the element's own attributes, so that a value written on the
        // element overrides the default for its tag.
        if (const LPCTSTR defaults = manager_->GetDefaultAttributeList(wide_tag)) {
          control->ApplyAttributeList(defaults);
        }
      }
      for (const pugi::xml_attribute& attr : child.attributes()) {
        control->SetAttribute(Wide(attr.name()), Wide(attr.value()));
      }
      auto* container = static_cast<CContainerUI*>(control->GetInterface(DUI_CTR_CONTAINER));
      // The result is not needed, since the container already owns the children added to it.
      // Elements inside a control that is no container are skipped.
      if (container != nullptr && child.first_child())
        Parse(child, container, depth + 1);
      CControlUI* built = control.get();
      if (parent != nullptr) {
        auto* parent_container =
            static_cast<CContainerUI*>(parent->GetInterface(DUI_CTR_CONTAINER));
        // On refusal the unique_ptr still holds the control and deletes it at the continue.
        if (parent_container == nullptr || !parent_container->Add(control.get()))
          continue;
        (void)control.release();  // the parent owns it now
      } else if (first == nullptr) {
        first = control.release();
        continue;
      } else {
        continue;  // a second root: only the first counts
      }
      if (first == nullptr)
        first = built;
    }
    return first;
  }

 private:
  IDialogBuilderCallback* callback_;
  CPaintManagerUI* manager_;
};

}  // namespace

CControlUI* CDialogBuilder::CreateStockControl(LPCTSTR pstrClass) {
  const std::u16string_view tag = pstrClass == nullptr ? u"" : pstrClass;
  if (tag == DUI_CTR_CONTROL)
    return std::make_unique<CControlUI>().release();
  if (tag == DUI_CTR_CONTAINER)
    return std::make_unique<CContainerUI>().release();
  if (tag == DUI_CTR_VERTICALLAYOUT)
    return std::make_unique<CVerticalLayoutUI>().release();
  if (tag == DUI_CTR_HORIZONTALLAYOUT)
    return std::make_unique<CHorizontalLayoutUI>().release();
  if (tag == DUI_CTR_TABLAYOUT)
    return std::make_unique<CTabLayoutUI>().release();
  if (tag == DUI_CTR_LABEL || tag == DUI_CTR_TEXT)
    return std::make_unique<CLabelUI>().release();
  if (tag == DUI_CTR_BUTTON)
    return std::make_unique<CButtonUI>().release();
  if (tag == DUI_CTR_OPTION)
    return std::make_unique<COptionUI>().release();
  if (tag == DUI_CTR_RICHEDIT || tag == DUI_CTR_EDIT)
    return std::make_unique<CRichEditUI>().release();
  if (tag == DUI_CTR_SCROLLBAR)
    return std::make_unique<CScrollBarUI>().release();
  return nullptr;
}

// With pParent, every top-level control it accepts belongs to that container and the result merely
// points to the first, so the caller must not delete it. Without pParent the caller owns the
// result.
CControlUI* CDialogBuilder::Create(LPCTSTR xml,
                                   LPCTSTR /*type*/,
                                   IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
  if (xml == nullptr || *xml == 0)
    return nullptr;
  std::string text;
  // Only the very first character decides, so layout text with leading blanks is taken for a file
  // name.
  if (xml[0] == u'<') {
    text = CDuiString(xml).ToUtf8();
  } else {
    auto bytes = CPaintManagerUI::LoadResource(CDuiString(xml));
    if (!bytes)
      return nullptr;
    text.assign(bytes->begin(), bytes->end());
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed)
    return nullptr;
  pugi::xml_node root = doc.document_element();
  if (!root)
    return nullptr;
  Parser parser(pCallback, pManager);
  // Passing doc makes the root element itself a control, while passing root, as at the end, builds
  // only what lies inside Window.
  if (std::string_view(root.name()) != "Window") {
    // A layout without a Window element is a bare control tree.
    return parser.Parse(doc, pParent, 0);
  }
  if (pManager != nullptr) {
    for (const pugi::xml_node& child : root.children()) {
      const std::string_view tag = child.name();
      if (tag == "Font") {
        ApplyFont(child, pManager);
      } else if (tag == "Default") {
        pManager->AddDefaultAttributeList(Wide(child.attribute("name").value()),
                                          Wide(child.attribute("value").value()));
      }
    }
    for (const pugi::xml_attribute& attr : root.attributes()) {
      pManager->SetWindowAttribute(Wide(attr.name()), Wide(attr.value()));
    }
  }
  return parser.Parse(root, pParent, 0);
}
