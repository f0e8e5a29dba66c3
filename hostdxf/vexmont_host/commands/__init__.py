"""The vexmont subcommands, one module each."""
