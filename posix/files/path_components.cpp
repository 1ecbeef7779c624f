#include "posix/files/path_components.h"

bool ResolveComponents(const std::string& text, size_t start, const char* separators,
                       const std::function<bool(std::string* component)>& accept,
                       std::vector<std::string>* components) {
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos)
            end = text.size();
        std::string component = text.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!components->empty())
                components->pop_back();
            continue;
        }
        if (!accept(&component))
            return false;
        components->push_back(component);
    }
    return true;
}
