#pragma once

#include <exception>
#include <string>

namespace zo {

// The toolkit's exception. Its message is written to standard error as soon as it is made, so
// it reaches the console and the application log whether or not anybody catches it.
class exception : public std::exception {
public:
    explicit exception(const std::string& message);
    ~exception() override;

    const char* what() const noexcept override;

    std::string message;
};

} // namespace zo
