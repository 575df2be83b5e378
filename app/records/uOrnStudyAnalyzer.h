#pragma once
// The mastered share of an exercise's results and the completeness figures of a unit and
// of the current book, as the course views show them. Holds no data.
#include <cstdint>

#include "platform/json/JsonText.h"

class TGlobalResource;

class TOrnStudyAnalyzer {
public:
    // Study-function entries that count as word functions and as passage functions.
    static constexpr uint8_t WordFunctionIndexes[4] = {1, 2, 3, 4};
    static constexpr uint8_t PassageFunctionIndexes[4] = {5, 6, 7, 8};

    // mastered * 100 / total, computed exactly, halves to the even neighbour; 0 for no items.
    static int32_t RoundedPercent(int64_t mastered, int64_t total);

    // Percentage of items whose "Mastered" is JSON true or the text "true" exactly.
    // Anything but an array counts as empty; an item that is not an object counts as not mastered.
    static int32_t GetMasteredPercent(const TJsonValue& resultList);
    static bool IsFullyMastered(const TJsonValue& resultList) { return GetMasteredPercent(resultList) >= 100; }
    static bool IsMostlyMastered(const TJsonValue& resultList) { return GetMasteredPercent(resultList) >= 80; }

    // New objects and arrays; the caller owns them. They need the store's current book.
    static TJsonValue GetUnitCompletenessInfo(TGlobalResource& store, int32_t bookId, int32_t unitId);
    static TJsonValue GetWordCompletenessInfo(TGlobalResource& store, int32_t bookId, int32_t unitId);
    static TJsonValue GetPassageCompletenessInfo(TGlobalResource& store, int32_t bookId, int32_t unitId);
    static TJsonValue GetWordListenGroupStates(TGlobalResource& store, int32_t bookId, int32_t unitId);
    static TJsonValue GetCurrentUnitCompletenessInfo(TGlobalResource& store);
    static TJsonValue GetBookCompletenessList(TGlobalResource& store);
};
