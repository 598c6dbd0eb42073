// The list of the consistency rules, ordered by number.
#include "check/ice_rule.h"

namespace {

const IceRule kRules[] = {
    // Each rule's entry: {"ICEnn", severity, summary, CheckIcenn}, by number.
    {"ICE00", Finding::Severity::Warning, "placeholder, replaced by the first rule", nullptr},
};

}  // namespace

std::span<const IceRule> IceRules() { return kRules; }
