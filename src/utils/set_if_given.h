#pragma once

#include <optional>

// For copyWith: a change that was given replaces the field; one that was not keeps it.
template <typename Field, typename Value>
void setIfGiven(Field& field, const std::optional<Value>& value)
{
    if (value)
        field = *value;
}
