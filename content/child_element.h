// How a step that reads the children of a list element names one in a
// message that refuses it.
#pragma once

#include <string>

#include "builder/package_builder.h"

// The child with its line, or, when the document leaves it out, the
// element with its line, so that a missing value is found as fast as a
// wrong one.
inline std::string DescribeChild(const CPackageBuilder& builder, const std::string& elementPath,
                                 const std::string& child) {
  const std::string childPath = elementPath + "/" + child;
  return builder.DescribeElement(builder.Count(childPath) > 0 ? childPath : elementPath);
}
