// A real XML parser's view of an answer: expat with namespace processing, so an element's name
// is "namespace-uri|local-name" when it has a namespace and its local name otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelto::testing {

struct XmlElement {
  std::string Name;
  std::string Text;  // character data directly inside, as the parser delivers it (UTF-8)
  std::vector<XmlElement> Children;

  // The children with this name, in document order.
  std::vector<const XmlElement*> ChildrenNamed(std::string_view name) const;
};

struct XmlParse {
  bool WellFormed = false;
  std::string Error;  // the parser's message and line when not well-formed
  XmlElement Root;
};

XmlParse ParseXml(std::string_view document);

}  // namespace zelto::testing
