#!/bin/sh
# The program telnetd runs for the client tests: shows the terminal type the client announced,
# echoes one line, then ends (and so does the connection) after a second line. telnetd drops what
# a program writes just before it ends, so the echo is not the last thing written.
printf 'FENDRIX READY TERM=%s\n' "$TERM"
IFS= read -r line
printf 'ECHO:[%s]\n' "$line"
IFS= read -r line
