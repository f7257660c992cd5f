#pragma once

#include <string_view>

namespace vantoro::desktop {

// The content type a file of the front end's build output is served with, by its name's extension.
std::string_view content_type_for(std::string_view path);

// Pages carry the content-security policy; other files do not.
bool is_page(std::string_view path);

}  // namespace vantoro::desktop
