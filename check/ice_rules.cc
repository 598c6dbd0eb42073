// The list of the consistency rules, ordered by number.
#include "check/ice03.h"
#include "check/ice_rule.h"

namespace {

const IceRule kRules[] = {
    // Each rule's entry: {"ICEnn", severity, summary, CheckIcenn}, by number.
    {"ICE03", Finding::Severity::Error,
     "every column's values: nullability, range, set, width, category and the row a foreign key names", CheckIce03},
};

}  // namespace

std::span<const IceRule> IceRules() { return kRules; }
