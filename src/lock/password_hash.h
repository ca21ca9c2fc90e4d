#pragma once
#include <string>

namespace orlenta {

// Argon2id (v=19, m=19456, t=2, p=1), 16 random salt bytes, 32-byte output, as a PHC
// string. Throws std::runtime_error with the hasher's own text.
std::string hash_password_phc(const std::string& password);

// Recomputes with the variant, version, parameters, salt and output length the stored
// string names and compares in constant time. Any parse or hashing failure is false.
bool verify_password_phc(const std::string& password, const std::string& stored_phc);

}  // namespace orlenta
