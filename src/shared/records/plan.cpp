#include "shared/records/plan.h"

namespace vantoro::records {

Result<Class> class_from_value(const json::Value& value) { return json::from_value<Class>(value); }

Result<Rule> rule_from_value(const json::Value& value) { return json::from_value<Rule>(value); }

Result<Pause> pause_from_value(const json::Value& value) { return json::from_value<Pause>(value); }

}  // namespace vantoro::records
