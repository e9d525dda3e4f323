# The options that per_process.sh and many_files.sh share, read into `cli`
# (0 or 1) and `pin` (a taskset prefix, or empty). Sourced without arguments,
# so it reads and shifts away the script's own.
cli=0
pin=()
while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=1 ;;
    --pin) pin=(taskset -c "$2"); shift ;;
    *) break ;;
  esac
  shift
done
