% The statement table of mexEvalString in GNU Octave.
ostrel_table_module = 'mx_eval_probe';
ostrel_table_file = fullfile(fileparts(mfilename('fullpath')), '..', 'platform', 'host', 'matlab', 'data', 'eval_statements.txt');
run_case_table;
