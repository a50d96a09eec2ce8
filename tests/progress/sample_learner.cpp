/* sample_learner.cpp -- see sample_learner.h. */
#include "sample_learner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace
{

/* Common sight words, most frequent first. */
const char COMMON[] =
    "the of and a to in is you that it he was for on are as with his they I at be this have "
    "from or one had by word but not what all were we when your can said there use an each "
    "which she do how their if will up other about out many then them these so some her would "
    "make like him into time has look two more write go see number no way could people my than "
    "first water been call who oil its now find long down day did get come made may part over "
    "new sound take only little work know place year live me back give most very after thing "
    "our just name good sentence man think say great where help through much before line right "
    "too mean old any same tell boy follow came want show also around form three small set put "
    "end does another well large must big even such because turn here why ask went men read "
    "need land different home us move try kind hand picture again change off play spell air "
    "away animal house point page letter mother answer found study still learn should America "
    "world high every near add food between own below country plant last school father keep "
    "tree never start city earth eye light thought head under story saw left don't few while "
    "along might close something seem next hard open example begin life always those both paper "
    "together got group often run important until children side feet car mile night walk white "
    "sea began grow took river four carry state once book hear stop without second later miss "
    "idea enough eat face watch far Indian really almost let above girl sometimes mountain cut "
    "young talk soon list song being leave family";

/* Words that test the page: markup, quotes, a comma and letters of the upper
** half of Windows-1252. They come early, so that they are practised. */
const char *const ODD[] = {"it's",           "<b>&",      "caf\xe9",   "na\xefve",
                           "\x93quoted\x94", "one, two",  "\311cole",  "r\xf4le",
                           "se\xf1or",       "Z\xfcrich", "fa\347ade", "\x80uro"};

const int64_t DAY = CALENDAR_DAY;

} // namespace

SampleLearner makeSampleLearner(uint32_t learner, const char *name, int weeks, size_t listSize,
                                unsigned seed)
{
    SampleLearner s;
    // A fixed-seed mt19937 makes every random choice below in one fixed order, so the same
    // arguments give the same journal. Adding, removing or reordering a draw changes every value
    // drawn after it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::string> texts;
    // The sight words are split on whitespace, so a listed contraction stays one token because it
    // holds no space.
    std::istringstream common(COMMON);
    for (std::string w; common >> w;)
        texts.push_back(w);
    // The odd words go in at position 16, so a list of at least 28 words holds all of them and the
    // first week introduces them. The common words from position 16 onward move 12 places later.
    texts.insert(texts.begin() + 16, std::begin(ODD), std::end(ODD));
    for (size_t i = 0; i < listSize; i++) {
        // Past the end of the word supply, the list is padded with generated texts such as
        // word300.
        std::string text = i < texts.size() ? texts[i] : "word" + std::to_string(i);
        s.words.push_back(StoreWord{text, 0, 0});
    }
    /* A Monday, 2026-09-07, at 00:00 UTC; the report comes on the Thursday
    ** of the last week, in the afternoon, an hour east of UTC. */
    const int64_t start = calendar_days_from_civil(2026, 9, 7) * DAY;
    // The report moment is Thursday of the last week at 15:00 UTC, read with a 60-minute offset.
    // For weeks = 10 that is start plus 63 + 3 days plus 15 hours.
    s.clock = ProgressClock{start + (int64_t)(weeks - 1) * 7 * DAY + 3 * DAY + 15 * 3600, 60};

    std::vector<double> skill(listSize, 0.0);
    size_t introduced = 0;
    // At most nine tenths of the list are ever introduced. For listSize 300 and 10 weeks that is
    // 270 / 10 = 27 words a week. max(weeks, 1) keeps the division defined when weeks is zero or
    // less.
    const size_t perWeek = listSize * 9 / 10 / (size_t)std::max(weeks, 1);
    for (int week = 0; week < weeks; week++) {
        // Week 0 adds ten extra words, giving 37, then 64, 91 and so on, capped at 270. The
        // remaining tenth of the list stays new.
        introduced = std::min(listSize * 9 / 10, introduced + perWeek + (week == 0 ? 10 : 0));
        for (int d = 0; d < 5; d++) {
            // Sessions run Monday to Friday, each starting at 16:00 UTC plus a random part of an
            // hour.
            int64_t t = start + (int64_t)(week * 7 + d) * DAY + 16 * 3600 + (int64_t)(rng() % 3600);
            // In the last week Thursday's session would start after the 15:00 report moment, so
            // only Monday to Wednesday are played.
            if (t > s.clock.now) break;
            int answers = 40 + (int)(rng() % 30);
            for (int a = 0; a < answers; a++) {
                /* New and weak words come up more often. */
                size_t w = (size_t)(std::pow(unit(rng), 0.7) * (double)introduced);
                // Guards against the product rounding up to introduced itself.
                w = std::min(w, introduced - 1);
                if (unit(rng) < 0.5) w = introduced - 1 - w;
                // The chance of a correct answer grows from 0.35 at skill 0 to 0.95 at skill 1.
                double p = 0.35 + 0.6 * skill[w];
                double r = unit(rng);
                // At skill 0, r below 0.03 is a skip, r below 0.38 is correct, and anything higher
                // is a miss.
                HistoryVerdict v = r < 0.03       ? HISTORY_SKIP
                                   : r < 0.03 + p ? HISTORY_CORRECT
                                                  : HISTORY_INCORRECT;
                // Response time shrinks with skill: 4900 to 5800 ms at skill 0, and 700 to 1600 ms
                // at skill 1.
                uint32_t ms = (uint32_t)(700 + (1 - skill[w]) * 4200 + unit(rng) * 900);
                HistoryEntry e;
                history_entry(&e, t, learner, v, ms, s.words[w].text.c_str(), name);
                s.records.push_back(e);
                // A correct answer adds 0.2 and a miss adds 0.08, so five correct answers bring a
                // word to full skill. Skips teach nothing.
                if (v != HISTORY_SKIP)
                    skill[w] = std::min(1.0, skill[w] + (v == HISTORY_CORRECT ? 0.2 : 0.08));
                /* Now and then the adult clicked the wrong button. */
                if (unit(rng) < 0.01) {
                    HistoryEntry undo;
                    // The undo lands 2 s after the answer, and the next answer comes 4 to 11 s
                    // after it, so the journal stays in time order.
                    history_entry(&undo, t + 2, learner, HISTORY_UNDO, 0, s.words[w].text.c_str(),
                                  name);
                    s.records.push_back(undo);
                }
                t += 4 + (int64_t)(rng() % 8);
            }
        }
    }

    /* The store keeps its words in alphabetical order. */
    auto lower = [](std::string t) {
        for (char &c : t)
            c = (char)std::tolower((unsigned char)c);
        return t;
    };
    // Comparing lowercased copies makes the order ignore case. Each comparison copies both
    // strings.
    std::sort(s.words.begin(), s.words.end(), [&](const StoreWord &a, const StoreWord &b) {
        return lower(a.text) < lower(b.text);
    });
    // Maps each exact text to its position after sorting, for the counter pass below.
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < listSize; i++)
        index[s.words[i].text] = i;

    /* The store's counters are what the journal's standing answers add up to. */
    ProgressHistory h;
    // Replaying the journal applies the undos, so the counters below match the standing answers
    // rather than every record.
    for (const HistoryEntry &e : s.records)
        progress_history_add(&h, &e);
    // h.words[learner] maps each word text to its standing answers. Texts not found in the list
    // are passed over.
    for (const auto &w : h.words[learner]) {
        auto found = index.find(w.first);
        if (found == index.end()) continue;
        StoreWord &sw = s.words[found->second];
        for (const StandingAnswer &a : w.second) {
            // Attempts count every standing answer that is not a skip; correct counts only the
            // correct ones.
            sw.attempts += a.verdict != HISTORY_SKIP;
            sw.correct += a.verdict == HISTORY_CORRECT;
        }
    }
    return s;
}
