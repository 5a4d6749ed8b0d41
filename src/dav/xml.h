// Plain text made safe for the XML bodies of our DAV requests. (Answers are read by namespace with
// an XML parser: dav_multistatus.h.)
#pragma once

#include <string>
#include <string_view>

namespace zelvo::dav {

// Plain text made safe inside an XML element or attribute.
std::string xml_escape(std::string_view text);

}  // namespace zelvo::dav
