# The two commands: make run, make test. Everything else lives in tools/.
.PHONY: run test bench fuzz release killtest soak

test:
	@bash tools/test.sh

# Builds Lumora.exe and starts it under Wine; headless, it saves a screenshot.
run:
	@bash tools/run.sh

# The core benchmarks, then Lumora.exe under Wine: its start-up against an
# empty window, and its work on a store of a million words.
bench:
	bash tools/bench.sh
	bash tools/bench-startup.sh
	bash tools/bench-large.sh

# A longer fuzz run: ten minutes for each target.
fuzz:
	FUZZ_SECONDS=600 bash tools/test.sh fuzz

# The installer and the portable zip, with their SHA-256 list, in build/release/.
release:
	@bash tools/release.sh

# Longer reliability runs: 300 kills of the program and 10 of Wine as a
# whole; 20,000 answers with the memory figures.
killtest:
	bash tools/killtest.sh

soak:
	bash tools/soak.sh
