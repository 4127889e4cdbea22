#pragma once

// The ways a row of the settings or action table reaches a field of the job. Each maker names
// the field by member pointers (the settings group of the job, then the field in it) and gives
// the two plain functions a TJobField holds.

#include <string>
#include <type_traits>

#include "engine/batch_job.h"
#include "engine/settings_store.h"
#include "engine/settings_table.h"

namespace quillmere::fields {

/// The settings group a member pointer of the job names (TResizeSettings for &TBatchJob::Resize).
template <auto Group>
using TGroupType = std::remove_cvref_t<decltype(std::declval<TBatchJob&>().*Group)>;

template <auto Group, auto Member>
using TFieldType = std::remove_cvref_t<decltype(std::declval<TBatchJob&>().*Group.*Member)>;

/// A field whose type is one of TSettingValue's: a string, a 32-bit integer, a flag, a colour.
template <auto Group, auto Member>
constexpr TJobField Plain() {
    using T = TFieldType<Group, Member>;
    return {[](const TBatchJob& job) -> std::optional<TSettingValue> {
                return TSettingValue(std::in_place_type<T>, job.*Group.*Member);
            },
            [](TBatchJob& job, const TSettingValue& value) {
                job.*Group.*Member = std::get<T>(value);
                return true;
            }};
}

/// An enumeration stored as its number; the row's range keeps the number to its values.
template <auto Group, auto Member>
constexpr TJobField EnumNumber() {
    using T = TFieldType<Group, Member>;
    return {[](const TBatchJob& job) -> std::optional<TSettingValue> {
                return TSettingValue(static_cast<std::int32_t>(job.*Group.*Member));
            },
            [](TBatchJob& job, const TSettingValue& value) {
                job.*Group.*Member = static_cast<T>(std::get<std::int32_t>(value));
                return true;
            }};
}

/// One flag of a group that stands for a choice: true when the field holds `Choice`. Setting it
/// true selects the choice; false leaves the field, so that of several true flags read in order
/// the last one wins and with none the designed choice stays.
template <auto Group, auto Member, auto Choice>
constexpr TJobField ChoiceFlag() {
    return {[](const TBatchJob& job) -> std::optional<TSettingValue> {
                return TSettingValue(job.*Group.*Member == Choice);
            },
            [](TBatchJob& job, const TSettingValue& value) {
                if (std::get<bool>(value)) {
                    job.*Group.*Member = Choice;
                }
                return true;
            }};
}

/// A flag behind a getter and a setter (the new-name group and its tied options).
template <auto Group, auto Getter, auto Setter>
constexpr TJobField TiedFlag() {
    return {[](const TBatchJob& job) -> std::optional<TSettingValue> {
                return TSettingValue((job.*Group.*Getter)());
            },
            [](TBatchJob& job, const TSettingValue& value) {
                (job.*Group.*Setter)(std::get<bool>(value));
                return true;
            }};
}

/// A whole number that its field holds as typed text (custom size, border widths): stored as
/// an integer, nothing while the text is no 32-bit decimal number.
template <auto Group, auto Member>
constexpr TJobField NumberText() {
    return {[](const TBatchJob& job) -> std::optional<TSettingValue> {
                const std::optional<std::int32_t> value = DecimalInteger(job.*Group.*Member);
                return value ? std::optional(TSettingValue(*value)) : std::nullopt;
            },
            [](TBatchJob& job, const TSettingValue& value) {
                job.*Group.*Member = std::to_string(std::get<std::int32_t>(value));
                return true;
            }};
}

}  // namespace quillmere::fields
