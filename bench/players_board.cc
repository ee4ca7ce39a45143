// Writes a board for the benchmark of torvanek --players: TORVANEK.CFG and
// GAMES player files G01/USER.SR ... of RECORDS records each, every record a
// name, a NUL and the game's own binary data to the end of its 512 bytes.
//   plain:   a first name of two or three syllables and a last name of three,
//            in mixed case; a few players also in a second game (one in a
//            hundred), as a BBS that ran without a limiter has them;
//   hostile: the same names in every game, in changing case, each a prefix
//            of many others (RECORDS / 20 stems of 20 letters, all beginning
//            with A, and every prefix of each): every player is refused, and
//            "A" begins every name of the board.
//
//   players_board DIR GAMES RECORDS plain|hostile
//
// Prints the number of records and the bytes of all their names.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kSyllables[] = {"AN", "BER", "CO", "DA", "EL",  "FIN", "GRA", "HAL", "IN", "JO", "KAR", "LE",
                                  "MO", "NOR", "OS", "PA", "QUI", "RO",  "SA",  "TOR", "UL", "VE", "WIL", "ZA"};

std::string word(std::mt19937& random, int syllables = 0) {
  std::string w;
  for (int n = syllables > 0 ? syllables : 2 + static_cast<int>(random() % 2); n > 0; n--)
    w += kSyllables[random() % std::size(kSyllables)];
  return w;
}

std::string changed_case(std::mt19937& random, std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z' && random() % 3 == 0) c = static_cast<char>(c + 32);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: players_board DIR GAMES RECORDS plain|hostile\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int games = atoi(argv[2]);
  const int records = atoi(argv[3]);
  const bool hostile = strcmp(argv[4], "hostile") == 0;
  mkdir(dir.c_str(), 0755);
  std::mt19937 random(21);

  std::vector<std::string> stems;
  for (int s = 0; s < records / 20; s++) {
    std::string stem = "A";
    while (stem.size() < 20) stem += "ABCDEFGH"[random() % 8];
    stems.push_back(stem);
  }
  FILE* config = fopen((dir + "/TORVANEK.CFG").c_str(), "wb");
  fprintf(config, "0\r\nNOTICE\r\n");
  size_t name_bytes = 0;
  std::vector<std::string> earlier;  // names of game 1, for the plain board's clashes
  for (int g = 1; g <= games; g++) {
    char game[16];
    snprintf(game, sizeof game, "G%02d", g);
    fprintf(config, "%s\r\n", game);
    mkdir((dir + "/" + game).c_str(), 0755);
    FILE* users = fopen((dir + "/" + game + "/USER.SR").c_str(), "wb");
    for (int r = 0; r < records; r++) {
      std::string name;
      if (hostile)
        name = changed_case(random, stems[static_cast<size_t>(r / 20)].substr(0, static_cast<size_t>(r % 20 + 1)));
      else if (g > 1 && random() % 100 == 0)
        name = changed_case(random, earlier[random() % earlier.size()]);
      else
        name = changed_case(random, word(random) + " " + word(random, 3));
      if (g == 1) earlier.push_back(name);
      name_bytes += name.size();
      char record[512];
      memcpy(record, name.data(), name.size());
      record[name.size()] = '\0';
      for (size_t i = name.size() + 1; i < sizeof record; i++) record[i] = static_cast<char>(random());
      fwrite(record, 1, sizeof record, users);
    }
    fclose(users);
  }
  fclose(config);
  printf("%lld %zu\n", static_cast<long long>(games) * records, name_bytes);
  return 0;
}
