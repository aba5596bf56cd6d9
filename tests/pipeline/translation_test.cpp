#include "pipeline/translation.h"

#include <gtest/gtest.h>

namespace dunra {

TEST(Translation, DetectsTheRowOfTheLeadingPhrase) {
  struct Case {
    const char* text;
    const char* code;  // nullptr: no translation
  };
  const Case cases[] = {
      {"english please", "en"},
      {"In English, please", "en"},
      {"  napiš anglicky ahoj", "en"},
      {"po rusky", "ru"},
      {"Po rusky ahoj", "ru"},
      {"RUSKY: dobrý den", "ru"},
      {"auf Deutsch bitte", "de"},
      {"NĚMECKY", "de"},
      {"po polsku", "pl"},
      {"slovensky prosím", "sk"},
      {"en español hola", "es"},
      {"En Français", "fr"},
      {"napiš ukrajinsky", "uk"},
      {"MAĎARSKY!", "hu"},
      {"englishman", nullptr},
      {"anglickyy", nullptr},
      {"rusky2", nullptr},
      {"ahoj po rusky", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const auto& c : cases) {
    const TranslationTarget* target = detect_translation(c.text);
    if (!c.code) {
      EXPECT_EQ(target, nullptr) << c.text;
    } else {
      ASSERT_NE(target, nullptr) << c.text;
      EXPECT_EQ(target->code, c.code) << c.text;
    }
  }
}

TEST(Translation, PayloadMembersInNameOrder) {
  EXPECT_EQ(translate_payload(*detect_translation("napiš ukrajinsky")).dump(),
            R"({"code":"uk","flag":"UA","name":"Ukrajinština","name_en":"Ukrainian"})");
  EXPECT_EQ(translate_payload(*detect_translation("english")).dump(),
            R"({"code":"en","flag":"EN","name":"Angličtina","name_en":"English"})");
}

}  // namespace dunra
