// Path texts on '/', with backslashes from Windows decks and command lines turned into '/'.
#include <brtm/PathHelpers.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace brtm {

namespace {
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Length of a leading "." or ".." segment (with its '/'), or 0 when the text does not start with one.
size_t dotSegmentLength(std::string_view text, bool& up) {
    const size_t dots = text.starts_with("..") ? 2 : text.starts_with(".") ? 1 : 0;
    if (dots == 0 || (text.size() > dots && text[dots] != '/'))
        return 0;
    up = dots == 2;
    return text.size() > dots ? dots + 1 : dots;
}
} // namespace

std::string cleanPath(std::string_view text) {
    std::string path;
    path.reserve(text.size());
    for (char c : text)
        if (c != '"')
            path += c == '\\' ? '/' : c;
    const size_t first = path.find_first_not_of(" \t\n\r\v\f");
    if (first == std::string::npos)
        return {};
    size_t last = path.size();
    while (last > first && isWhiteSpace(path[last - 1]))
        --last;
    path = path.substr(first, last - first);
    if (path.size() >= 2 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string directoryOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    return std::string(path.substr(0, slash));
}

std::string& joinRelativePath(std::string& base, std::string_view relative) {
    const std::string cleaned = cleanPath(relative);
    std::string_view rest = cleaned;
    const bool absolute = base.empty() || base.starts_with('/'); // an empty directory is the root
    size_t cut = base.size();
    size_t above = 0; // ".." steps that went past the start of a relative base
    for (;;) {
        if (rest.starts_with("/")) {
            rest.remove_prefix(1);
            continue;
        }
        bool up = false;
        const size_t length = dotSegmentLength(rest, up);
        if (length == 0)
            break;
        rest.remove_prefix(length);
        if (!up)
            continue;
        const size_t slash = cut == 0 ? std::string::npos : base.rfind('/', cut - 1);
        if (slash != std::string::npos) {
            cut = slash;
            continue;
        }
        // No separator left. Above the root there is only the root; a relative base keeps going
        // up, so that "." joined with "../a" is "../a", not the absolute "/a".
        const std::string_view first(base.data(), cut);
        if (absolute)
            cut = 0;
        else if (first.empty() || first == ".")
            cut = 0, ++above;
        else if (first == "..")
            ++above;
        else
            cut = 0;
    }
    base.resize(cut);
    if (cut > 0 || absolute)
        base += '/';
    for (size_t i = 0; i < above; ++i)
        base += "../";
    base += rest;
    return base;
}

std::string cleanJoinPath(std::string_view base, std::string_view relative) {
    std::string path = cleanPath(base);
    return joinRelativePath(path, relative);
}

std::string fileNamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string quoteIfBlank(std::string_view path) {
    std::string cleaned = cleanPath(path);
    if (cleaned.find(' ') != std::string::npos)
        return '"' + cleaned + '"';
    return cleaned;
}

std::string currentDirectory() {
    // getcwd with a null buffer allocates what the path needs: no length cap.
    const std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

} // namespace brtm
