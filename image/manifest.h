// Whether a file can be a program's manifest: the system's loader reads it
// as an XML document whose root element is `assembly`, and a program whose
// manifest it cannot read does not start. Portable code over the bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// A manifest larger than this is no manifest (the largest that real
// programs carry are a few dozen KB).
inline constexpr size_t kManifestMaxBytes = size_t{1} << 20;

// What keeps `bytes` from being a manifest, in words with the line and
// column where it shows ("an element <file> is not closed (line 3, column
// 5)"); nullopt when it is one: a well-formed XML 1.0 document (UTF-8, or
// UTF-16 with its byte-order mark) without a document type declaration,
// whose root element is named `assembly` (with any prefix), at most
// kManifestMaxBytes long.
std::optional<std::string> ManifestProblem(std::string_view bytes);

}  // namespace quillmere
