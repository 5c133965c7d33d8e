// An XML document read with a real parser (expat), as a tree of elements with their text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelto::testing {

struct XmlElement {
  std::string name;  // as written, prefix included: "z:entry"
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // character data directly inside, entities resolved
  std::vector<XmlElement> children;

  // The children of that name, in order.
  std::vector<const XmlElement*> All(std::string_view child) const;
  // The text of the first child of that name, or nullptr when there is none.
  const std::string* TextOf(std::string_view child) const;
};

// False with expat's message and the line when the document is not well-formed.
bool ParseXml(std::string_view document, XmlElement* root, std::string* error);

}  // namespace zelto::testing
