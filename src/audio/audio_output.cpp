// placeholder until the SDL audio output lands
