/*
 * Reads and writes the three state records by handing them to the generic JSON codec. Each reader
 * returns the codec's Result, with the codec's message on failure, and each writer gives compact
 * JSON in the field order that account.h registers.
 */
#include "shared/records/account.h"

namespace vantoro::records {

Result<Users> read_users(std::string_view text) { return json::from_text<Users>(text); }

std::string write_users(const Users& users) { return json::to_string(users); }

Result<Persisted> read_persisted(std::string_view text) { return json::from_text<Persisted>(text); }

std::string write_persisted(const Persisted& persisted) { return json::to_string(persisted); }

Result<Reference> read_reference(std::string_view text) { return json::from_text<Reference>(text); }

std::string write_reference(const Reference& reference) { return json::to_string(reference); }

}  // namespace vantoro::records
