# Convenience targets; the scripts under script/ do the real work.
.PHONY: play test bench fuzz package

play:
	script/play

test:
	script/test

bench:
	script/bench

fuzz:
	script/fuzz

package:
	script/package
