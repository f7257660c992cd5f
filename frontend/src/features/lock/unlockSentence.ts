// The sentence a "text" lock asks the student to type, letter for letter.
export const UNLOCK_SENTENCE =
  "Quabb zolt frenyk mirwap dosk vlamur teckz, ubrin haxol pem zutrik wobly fanquist orv dreblo kaskwin; moruz yalt pfink zebrow tulmax nyrk spoff quendal vixom brak hulpz tarm wex drupp.";
