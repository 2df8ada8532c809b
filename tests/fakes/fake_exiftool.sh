#!/usr/bin/env bash
# Stands in for exiftool in stay-open mode where a test must force what the real one never
# does: no answer at all, a reply in pieces, warnings well behind the reply, or an end in the
# middle of a command.
# It ignores its arguments and reads argument lines from standard input until "-executeN".
#   ZO_FAKE_EXIFTOOL_MODE  echo (default): "-Id=N" and "-Args=<lines>" (and, for a write,
#                          "    1 image files updated"), then "{readyN}\n"
#                          silent: never answers
#                          chunked: the reply and its ready line ("\r\n" end) in pieces, with a
#                                   value that ends in "{readyN}" as a trap for the framing
#                          die: ends without a word when a command is complete
#                          out_of_memory: ends as Perl does when an allocation fails:
#                                   "Out of memory!" on standard error, exit code 1
#                          late_stderr: as echo, then, well after the ready line, prints
#                                   "Warning: late for N" to standard error in two pieces
#                          slow_write: as echo, but a write first copies its file to a new
#                                   "_exiftool_tmp" beside it and rewrites the file in place
#                                   for 2 s, as ExifTool copies that back
#                          heavy_then_die, heavy_kept_then_die, grow_and_die: the first
#                                   command takes 480 MB of heap (address space only) for 0.8 s;
#                                   heavy_then_die then frees it and answers as echo,
#                                   heavy_kept_then_die answers and keeps it, grow_and_die ends
#                                   without a word (exit code 3). A later command of the first two
#                                   runs for 0.5 s and ends without a word (exit code 3).
#   ZO_FAKE_EXIFTOOL_LOG   "#started" at each start, then every line read, is appended here
#   ZO_FAKE_EXIFTOOL_PID   its process id is written here at each start
# The text after "-echo3" comes right before the ready line, as with the real one, and the text
# after "-echo4" last on standard error (where silent and die print nothing); the echo lines are
# not counted as arguments.
# "-stay_open" followed by "0" ends it, as with the real one.
mode=${ZO_FAKE_EXIFTOOL_MODE:-echo}
log=${ZO_FAKE_EXIFTOOL_LOG:-/dev/null}
previous=
count=0
writing=
seal=
error_end=
printf '#started\n' >> "$log"
[ -n "$ZO_FAKE_EXIFTOOL_PID" ] && printf '%s\n' "$$" > "$ZO_FAKE_EXIFTOOL_PID"
file=
case "$mode" in
heavy_then_die | heavy_kept_then_die | grow_and_die)
    # A heap that the worker's sampler sees, without touching the memory: a private mapping.
    exec python3 -c '
import mmap, os, sys, time
mode, log = sys.argv[1], open(sys.argv[2], "a")
previous = seal = error_end = heap = None
count = commands = 0
def out(stream, text):
    stream.write(text)
    stream.flush()
for line in sys.stdin:
    line = line.rstrip("\n")
    out(log, line + "\n")
    if previous == "-stay_open" and line == "0":
        sys.exit(0)
    if previous in ("-echo3", "-echo4"):
        seal, error_end = (line, error_end) if previous == "-echo3" else (seal, line)
        previous = None
        continue
    previous = line
    if line.startswith("-execute"):
        commands += 1
        if commands > 1:
            time.sleep(0.5)
            os._exit(3)
        heap = mmap.mmap(-1, 480 << 20, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
        time.sleep(0.8)
        if mode == "grow_and_die":
            os._exit(3)
        if mode == "heavy_then_die":
            heap.close()
        out(sys.stdout, "-Id=%s\n-Args=%d\n%s\n{ready%s}\n" % (line[8:], count, seal, line[8:]))
        out(sys.stderr, error_end + "\n")
        count = 0
    elif line not in ("-echo3", "-echo4"):
        count += 1
' "$mode" "$log"
    ;;
esac
while IFS= read -r line; do
    printf '%s\n' "$line" >> "$log"
    if [ "$previous" = "-stay_open" ] && [ "$line" = "0" ]; then
        exit 0
    fi
    if [ "$previous" = "-echo3" ]; then
        seal="$line"
        previous=
        continue
    fi
    if [ "$previous" = "-echo4" ]; then
        error_end="$line"
        previous=
        continue
    fi
    before=$previous
    previous=$line
    case "$line" in
    -execute*)
        id=${line#-execute}
        case "$mode" in
        silent) ;;
        die) exit 3 ;;
        out_of_memory) printf 'Out of memory!\n' >&2; exit 1 ;;
        slow_write)
            # Like ExifTool's copy back, which opens the file without creating it: a file removed
            # meanwhile is an error.
            summary='    1 image files updated'
            if [ -n "$writing" ]; then
                # A new file by this process's umask, as ExifTool's own copy is made.
                cat "$file" > "${file}_exiftool_tmp"
                : > "$file"
                i=0
                while [ $i -lt 40 ]; do
                    if [ ! -e "$file" ]; then
                        printf 'Error: No such file or directory - %s\n' "$file" >&2
                        summary='    0 image files updated
    1 files weren'"'"'t updated due to errors'
                        break
                    fi
                    printf 'rewritten ' >> "$file"
                    sleep 0.05
                    i=$((i + 1))
                done
                rm -f "${file}_exiftool_tmp"
            fi
            printf '%s\n%s\n{ready%s}\n' "$summary" "$seal" "$id"
            [ -n "$error_end" ] && printf '%s\n' "$error_end" >&2
            ;;
        chunked)
            printf -- '-Make=Fake\n-Comm'
            sleep 0.05
            printf 'ent=a {ready%s}\n-Model=Z\n' "$id"
            sleep 0.05
            printf '%s\r\n{rea' "$seal"
            sleep 0.05
            printf 'dy%s}\r' "$id"
            sleep 0.05
            printf '\n'
            [ -n "$error_end" ] && printf '%s\n' "$error_end" >&2
            ;;
        *)
            printf -- '-Id=%s\n-Args=%s\n' "$id" "$count"
            [ -n "$writing" ] && printf '    1 image files updated\n'
            [ -n "$seal" ] && printf '%s\n' "$seal"
            printf '{ready%s}\n' "$id"
            if [ "$mode" = late_stderr ]; then
                sleep 0.3
                printf 'Warning: late ' >&2
                sleep 0.1
                printf 'for %s\n' "$id" >&2
            fi
            [ -n "$error_end" ] && printf '%s\n' "$error_end" >&2
            ;;
        esac
        count=0
        writing=
        seal=
        error_end=
        ;;
    -echo3 | -echo4) ;;
    -overwrite_original_in_place) count=$((count + 1)); writing=1; file=$before ;;
    *) count=$((count + 1)) ;;
    esac
done
