// A real XML parser's view of an answer: expat with namespace processing, as a tree of elements
// with their text. Each element keeps its name as written ("z:entry") beside the namespace URI
// and local name it stands for, so a test can check either the prefix the answer chose or the
// namespace it means.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelto::testing {

struct XmlAttribute {
  std::string Name;  // as written, prefix included; namespace declarations among them
  std::string Value;
};

struct XmlElement {
  std::string Name;       // as written, prefix included: "z:entry"
  std::string Namespace;  // the namespace URI it is in, empty when none
  std::string Local;      // the name without its prefix: "entry"
  std::vector<XmlAttribute> Attributes;
  std::string Text;  // character data directly inside, entities resolved (UTF-8)
  std::vector<XmlElement> Children;

  // The children with this name as written, in document order.
  std::vector<const XmlElement*> ChildrenNamed(std::string_view name) const;
  // The children in this namespace with this local name, in document order.
  std::vector<const XmlElement*> ChildrenIn(std::string_view ns, std::string_view local) const;
  // The text of the first child with this name as written, or nullptr when there is none.
  const std::string* TextOf(std::string_view name) const;
};

struct XmlParse {
  bool WellFormed = false;
  std::string Error;  // the parser's message and line when not well-formed
  XmlElement Root;
};

XmlParse ParseXml(std::string_view document);

}  // namespace zelto::testing
