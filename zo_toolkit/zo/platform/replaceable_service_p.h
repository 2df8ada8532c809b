#pragma once

// A process-wide platform service: the platform's own, made by its factory on first use, which
// tests may replace for a while. GUI thread only.

#include <memory>
#include <utility>

namespace zo {

template <class Service>
class replaceable_service {
public:
    using factory = std::unique_ptr<Service> (*)();

    explicit replaceable_service(factory make)
        : make(make)
    {
    }

    Service& get()
    {
        if (!current)
            current = make();
        return *current;
    }

    // Installs `replacement` and returns what was there (null when nothing was made yet).
    std::unique_ptr<Service> replace(std::unique_ptr<Service> replacement)
    {
        std::swap(current, replacement);
        return replacement;
    }

private:
    factory make;
    std::unique_ptr<Service> current;
};

} // namespace zo
