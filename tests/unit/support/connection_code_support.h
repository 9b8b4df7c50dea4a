#pragma once

#include <sodium.h>

#include <string>
#include <string_view>

namespace cva::test {

// A connection code carrying exactly this JSON text, valid or not.
inline std::string connection_code_of(std::string_view json_text) {
  std::string encoded(sodium_base64_encoded_len(json_text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                      '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(json_text.data()),
                    json_text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  return "CVAC1-" + encoded;
}

}  // namespace cva::test
