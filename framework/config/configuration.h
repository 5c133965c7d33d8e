// What a configuration file holds once read: sections and values, named without regard to case.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace zelto {

// Names are kept with ASCII letters folded to lower case, so lookups ignore case.
using ConfigSection = std::map<std::string, std::string>;
using Configuration = std::map<std::string, ConfigSection>;

std::string FoldConfigName(std::string name);

// What UseConfigFile installed last; never null (empty before the first file).
std::shared_ptr<const Configuration> CurrentConfiguration();

}  // namespace zelto
