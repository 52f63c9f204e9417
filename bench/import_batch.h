// The benchmark's import batch: FILES files of PER_FILE documents each, in
// the import format (UTF-8). Every document has two correspondents (one of a
// pool of 200 people, met again and again, and one seen only here), two
// resolutions and two property details, and no attachments.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace keltrix::bench {

// The first name turns with every step and the last name with every 20, so 0 to 199 give 200
// different pairs and 200 starts over. For 45 the indexes are 5 and 2. A negative i would index
// outside the tables.
inline std::string PoolPerson(int i) {
  static const char* first[] = {"Иван",   "Петър",  "Георги", "Димитър", "Николай", "Стефан", "Христо",
                                "Мария",  "Елена",  "Ивана",  "Анна",    "Росица",  "Десислава", "Таня",
                                "Васил",  "Тодор",  "Калина", "Милена",  "Борис",   "Цветан"};
  static const char* last[] = {"Петров", "Иванов", "Георгиев", "Димитров", "Николов",
                               "Стоянов", "Колев", "Тодоров",  "Маринов",  "Ангелов"};
  return std::string(first[i % 20]) + " " + last[i / 20 % 10];
}

inline std::string Executor(int i) {
  static const char* names[] = {"Мария Стоянова Иванова", "инж. Петър Димитров Колев", "арх. Николай Василев Петков",
                                "Стефка Ангелова Начева", "Елена Николова Маринова", "Георги Тодоров Колев"};
  return names[i % 6];
}

// The result depends on n alone, so equal arguments give equal batches. Texts are joined in
// without XML escaping, so a string added to the tables must not contain an ampersand or a
// less-than sign.
inline std::string Document(int n) {
  static const char* types[] = {"Молба", "Жалба", "Заявление", "Писмо", "Уведомление"};
  static const char* dests[] = {"Деловодство", "Дирекция „Устройство на територията“", "Общинска администрация"};
  const std::string num = std::to_string(n);
  // Days run from 1 to 28 and get a leading zero below 10: n = 28 gives 01.03.2024.
  const std::string day = std::to_string(1 + n % 28);
  const std::string date = (day.size() == 1 ? "0" + day : day) + ".03.2024";
  std::string d = "<Doc><DocNumber>Б-" + num + "</DocNumber><DocDateInput>" + date + " 10:00</DocDateInput>";
  d += "<DocType>" + std::string(types[n % 5]) + "</DocType><DocInputType>IN</DocInputType>";
  d += "<DocAbout>Искане № " + num + " за издаване на удостоверение</DocAbout>";
  d += "<DocDestination>" + std::string(dests[n % 3]) + "</DocDestination><DocRegistryIndex>94-</DocRegistryIndex>";
  d += "<DocExecutor>" + Executor(n) + "</DocExecutor><Corespondents>";
  // Documents 200 apart share this person. Adding 10000000 keeps the number at a fixed width, so
  // person 45 has 7510000045 in each of their documents.
  const int p = n % 200;
  d += "<C><CorespondentName>" + PoolPerson(p) + "</CorespondentName><CorespondentTown>София</CorespondentTown>"
       "<CorespondentEGNBULSTAT>75" + std::to_string(10000000 + p) + "</CorespondentEGNBULSTAT></C>";
  d += "<C><CorespondentName>Подател " + num + "</CorespondentName><CorespondentTown>Пловдив</CorespondentTown>"
       "<CorespondentAddress>ул. „Марица“ № " + num + "</CorespondentAddress></C></Corespondents><Resolutions>";
  // The offset r gives the two resolutions different executors, and both differ from the
  // requester, since n + 1, n + 2 and n + 3 fall on different entries of the six.
  for (int r = 0; r < 2; ++r)
    d += "<R><ResTaskText>Да се изготви отговор по искане № " + num + "</ResTaskText><ResRequest>" +
         Executor(n + 1) + "</ResRequest><ResIzpalnitel>" + Executor(n + 2 + r) +
         "</ResIzpalnitel><ResDateGeneration>" + date + " 11:00</ResDateGeneration><ResDateTerm>14</ResDateTerm></R>";
  d += "</Resolutions><PropsDetail>";
  // Doubling n keeps the cadastral numbers apart across documents: 7 gets 14 and 15, 8 starts at
  // 16. The street numbers do repeat.
  for (int r = 0; r < 2; ++r)
    d += "<P><Address>гр. София</Address><Street>ул. „Охрид“ № " + std::to_string(n % 50 + r) +
         "</Street><CadProp>68134.4083." + std::to_string(n * 2 + r) + "</CadProp><User>" + Executor(n + r) +
         "</User></P>";
  return d + "</PropsDetail></Doc>";
}

// Writes the files into `folder`, their documents numbered from `first`;
// returns their paths in order.
inline std::vector<std::string> WriteBatch(const std::string& folder, int files, int perFile, int first = 1) {
  std::vector<std::string> paths;
  // The folder must exist already; files of the same name in it are overwritten.
  for (int f = 0; f < files; ++f) {
    const std::string path = folder + "/batch-" + std::to_string(f + 1) + ".xml";
    std::ofstream out(path, std::ios::binary);
    // Each file carries its own header sections, so it is a complete import by itself;
    // import_bench times the first one alone.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Export><Flags><OrgExportWay>1</OrgExportWay></Flags>"
           "<Noms><SubDev><Name>Отдел „Административно обслужване“</Name><Code>АО</Code></SubDev></Noms><Documents>\n";
    // Numbers run on from file to file without gaps or repeats: with first = 1 and 1000 per file,
    // the third file holds 2001 to 3000.
    for (int i = 0; i < perFile; ++i) out << Document(first + f * perFile + i) << "\n";
    out << "</Documents></Export>\n";
    if (!out) throw std::runtime_error("cannot write " + path);
    paths.push_back(path);
  }
  return paths;
}

}  // namespace keltrix::bench
