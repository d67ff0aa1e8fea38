# shellcheck shell=bash
# The paragraph of the file $2 whose text starts with the regular
# expression $1, printed as one line. The text writers wrap a paragraph
# into lines whose carrying-on lines are indented two spaces more than its
# first; here they are joined with single spaces (the first line kept as it
# is), and the start is matched against the joined text, so that it is
# found wherever the text wrapped (a long folder's name wraps it early).
paragraph() {
  awk -v start="$1" '
    function ended() {
      if (text != "" && text ~ start) { print text; found = 1; exit }
      text = ""
    }
    { match($0, /^ */); indent = RLENGTH; body = substr($0, indent + 1) }
    text != "" && body != "" && indent == first + 2 { text = text " " body; next }
    { ended() }
    body != "" { text = $0; first = indent }
    END { if (!found) ended() }' "$2"
}
