/* word_store_fixture.h -- word stores on disk for the start-up tests. */
#ifndef LUMORA_TEST_WORD_STORE_FIXTURE_H
#define LUMORA_TEST_WORD_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "recfile/recfile.h"
#include "tutor/engine.h"

/* A valid word store at path holding the given words, left closed. Uses the
** engine's own handle, as start-up does. */
inline void makeWordStore(const std::string &path, std::initializer_list<const char *> words)
{
    RecordFile *rf = &g_engine.store;
    strcpy(rf->fileName, path.c_str());
    ASSERT_NE(createWordStore(), nullptr);
    for (const char *w : words) {
        int32_t slot = recfile_allocate(rf);
        ASSERT_GE(slot, 0);
        strcpy(rf->textValue, w);
        recfile_write_field(rf, (uint32_t)slot, 1);
    }
    recfile_close(rf);
}

#endif
